// The round-trip benchmark both programs run in their page. `call()` makes one trivial
// call and resolves with its answer; the results go to `report(json)`.
//   one at a time: SEQUENTIAL calls, each waiting for the one before;
//   in flight:     INFLIGHT_TOTAL calls with INFLIGHT_WINDOW outstanding at any time.
// Latency is measured per call; the 99th percentile is reported in milliseconds.
async function runRoundTripBench(call, report) {
  const WARMUP = 300, SEQUENTIAL = 3000, INFLIGHT_TOTAL = 6000, INFLIGHT_WINDOW = 64;
  const p99 = (xs) => {
    const s = xs.slice().sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.floor(s.length * 0.99))];
  };
  for (let i = 0; i < WARMUP; i++) await call();

  const seq = [];
  let t0 = performance.now();
  for (let i = 0; i < SEQUENTIAL; i++) {
    const s = performance.now();
    await call();
    seq.push(performance.now() - s);
  }
  const seqSeconds = (performance.now() - t0) / 1000;

  const par = [];
  t0 = performance.now();
  await new Promise((resolve, reject) => {
    let started = 0, finished = 0;
    const one = () => {
      if (started >= INFLIGHT_TOTAL) return;
      started++;
      const s = performance.now();
      call().then(() => {
        par.push(performance.now() - s);
        if (++finished === INFLIGHT_TOTAL) resolve();
        else one();
      }, reject);
    };
    for (let k = 0; k < INFLIGHT_WINDOW; k++) one();
  });
  const parSeconds = (performance.now() - t0) / 1000;

  report({
    sequential: { calls: SEQUENTIAL, perSecond: SEQUENTIAL / seqSeconds, p99Ms: p99(seq) },
    inflight: { calls: INFLIGHT_TOTAL, window: INFLIGHT_WINDOW, perSecond: INFLIGHT_TOTAL / parSeconds, p99Ms: p99(par) },
  });
}
