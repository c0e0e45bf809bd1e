// Drives `tarvel mcp serve` with the official MCP client, then with raw lines.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import Ajv2020 from "ajv/dist/2020.js";
import { spawn } from "node:child_process";

const exe = process.argv[2];
function check(condition, message) {
  if (!condition) {
    console.error("FAIL: " + message);
    process.exit(1);
  }
}

const transport = new StdioClientTransport({ command: exe, args: ["mcp", "serve"], stderr: "inherit" });
const client = new Client({ name: "tarvel-conformance", version: "1.0.0" });
await client.connect(transport);
check(client.getServerVersion()?.name === "tarvel", "serverInfo name");

const { tools } = await client.listTools();
const expected = ["tarvel_guide", "tarvel_inspect", "tarvel_export", "tarvel_set", "tarvel_build",
                  "tarvel_render", "tarvel_analyze", "tarvel_compare", "tarvel_app", "tarvel"];
check(JSON.stringify(tools.map((t) => t.name)) === JSON.stringify(expected), "tool names " + tools.map((t) => t.name));
const ajv = new Ajv2020({ strict: true });
const validators = {};
for (const tool of tools) {
  check(ajv.validateSchema(tool.inputSchema), tool.name + " schema: " + ajv.errorsText(ajv.errors));
  validators[tool.name] = ajv.compile(tool.inputSchema);
}
check(validators.tarvel({ args: ["version"] }), "tarvel accepts args");
check(!validators.tarvel({}), "tarvel requires args");
check(!validators.tarvel_set({ input: "a.tarvel", assignments: "cutoff=1" }), "assignments is an array");
check(validators.tarvel_build({ spec: {}, out: "@app", dry_run: true }), "tarvel_build accepts a spec");

const call = await client.callTool({ name: "tarvel", arguments: { args: ["version"] } });
check(call.isError === false, "version is not an error");
check(call.content.length === 1 && call.content[0].type === "text", "one text item");
const envelope = JSON.parse(call.content[0].text);
check(envelope.ok === true && envelope.command === "version" && envelope.data.cli === "0.1.0", "version envelope");
check(call.content[0].text.endsWith("}\n") && !call.content[0].text.slice(0, -1).includes("\n"), "one line");

const unknown = await client.callTool({ name: "nope", arguments: {} });
check(unknown.isError === true && unknown.content[0].text === "Unknown tool nope", "unknown tool");
await client.close();

// Raw lines: a broken line, an unknown method, a notification, then a ping.
const child = spawn(exe, ["mcp", "serve"], { stdio: ["pipe", "pipe", "inherit"] });
let out = "";
child.stdout.on("data", (chunk) => (out += chunk));
child.stdin.end('{\n{"jsonrpc":"2.0","id":7,"method":"nope"}\n{"jsonrpc":"2.0","method":"notifications/initialized"}\n' +
                '\n{"jsonrpc":"2.0","id":8,"method":"ping"}');
const code = await new Promise((resolve) => child.on("close", resolve));
check(code === 0, "exit status " + code);
const lines = out.split("\n");
check(lines.length === 4 && lines[3] === "", "three replies: " + JSON.stringify(out));
const [parseError, notFound, pong] = lines.slice(0, 3).map((line) => JSON.parse(line));
check(parseError.id === null && parseError.error.code === -32700, "parse error");
check(notFound.id === 7 && notFound.error.code === -32601 && notFound.error.message === "Method not found: nope",
      "method not found");
check(pong.id === 8 && JSON.stringify(pong.result) === "{}", "ping");
console.log("conformance ok");
