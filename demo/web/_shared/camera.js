// The camera control of the demo pages: asks for the camera and shows the answer, and the
// picture when there is one.
window.demoCamera = function (button, result) {
  button.onclick = function () {
    navigator.mediaDevices.getUserMedia({ video: true }).then(
      function (stream) {
        var video = document.createElement("video");
        video.muted = true;
        video.autoplay = true;
        video.srcObject = stream;
        result.textContent = "granted ";
        result.appendChild(video);
        demoSay("camera granted");
      },
      function (error) {
        result.textContent = "refused: " + error.name;
        result.classList.add("refused");
        demoSay("camera refused: " + error.name);
      });
  };
};
