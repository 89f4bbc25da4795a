document.getElementById("app")!.textContent = "Velix";
