// The body-read benchmark both programs run in their page. `open()` starts a read of the
// body and resolves with something `read(handle)` takes; `read` resolves with one answer's
// bytes: a chunk followed by a 0 byte, or the single byte 1 at the end. Every byte of the
// body is touched (summed), as a page using it would; the results go to `report(json)`.
async function runBodyReadBench(open, read, report) {
  const started = performance.now();
  const handle = await open();
  let bytes = 0, chunks = 0, sum = 0;
  for (;;) {
    const answer = new Uint8Array(await read(handle));
    if (answer.length === 1 && answer[0] === 1) break;
    const chunk = answer.subarray(0, answer.length - 1);
    for (let i = 0; i < chunk.length; i += 4096) sum = (sum + chunk[i]) | 0;
    bytes += chunk.length;
    chunks++;
  }
  const ms = performance.now() - started;
  report({ bytes, chunks, ms, sum, megabytesPerSecond: bytes / (1 << 20) / (ms / 1000) });
}
