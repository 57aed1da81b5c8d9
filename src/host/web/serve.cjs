// A small static web server for the page in build/web: ./web runs it to show the demo on this
// machine, and the browser test loads the page through it. It serves the files of one folder
// (nothing outside it, no folder listings) on the loopback address only.
//
//   node serve.cjs FOLDER [PORT]     (PORT 0 or missing: 8080)
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".cjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".css": "text/css; charset=utf-8",
};

// The file under root that a request path names, or null for one that leaves root or is no
// plain file name.
function resolve(root, urlPath) {
  let name;
  try {
    name = decodeURIComponent(urlPath.split("?")[0].split("#")[0]);
  } catch (e) {
    return null;
  }
  if (name.includes("\0")) return null;
  if (name.endsWith("/")) name += "index.html";
  const file = path.resolve(root, "." + path.posix.normalize("/" + name));
  return file.startsWith(root + path.sep) ? file : null;
}

// Starts serving root on 127.0.0.1:port (0: any free port); resolves to the server.
function startServer(root, port) {
  root = path.resolve(root);
  const server = http.createServer((request, response) => {
    const file = resolve(root, request.url || "/");
    if (!file || (request.method !== "GET" && request.method !== "HEAD")) {
      response.writeHead(file ? 405 : 404);
      response.end();
      return;
    }
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        response.writeHead(404, { "Content-Type": "text/plain" });
        response.end("not found\n");
        return;
      }
      response.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
        "Content-Length": stat.size,
        "Cache-Control": "no-cache",
      });
      if (request.method === "HEAD") {
        response.end();
        return;
      }
      fs.createReadStream(file).pipe(response);
    });
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

module.exports = { startServer, resolve };

if (require.main === module) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  if (!root || !fs.existsSync(path.join(root, "index.html")) || !Number.isInteger(port)) {
    console.error("usage: node serve.cjs FOLDER [PORT]  (FOLDER holds index.html)");
    process.exit(2);
  }
  startServer(root, port).then(
    (server) => {
      console.log(`Serving ${path.resolve(root)} at http://localhost:${server.address().port}/ (Ctrl+C stops)`);
    },
    (error) => {
      console.error(`cannot serve on port ${port}: ${error.message}`);
      process.exit(1);
    });
}
