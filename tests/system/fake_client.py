#!/usr/bin/python3
"""A few behaviours of the client, enough to test the harness without the real executable: it logs its
identity and a scene change to standard output, forwards one log line to the backend, answers debug
commands, and exits 0 on SIGINT.

Debug verbs: "echo a|b" appends one result line per part; anything else gets "unknown cmd 'verb'".
Flags besides the client's own: --exit-code N exits at once with N; --stubborn ignores SIGINT; --report TEXT prints
TEXT on standard error as it stops, as a sanitizer that reports without ending the program would.
"""

import argparse
import datetime
import os
import signal
import sys
import time
import urllib.request
import uuid
from pathlib import Path

FRAME_SECONDS = 0.02

parser = argparse.ArgumentParser()
parser.add_argument("--display", required=True)
parser.add_argument("--ice-address", required=True)
parser.add_argument("--exit-code", type=int)
parser.add_argument("--stubborn", action="store_true")
parser.add_argument("--report", default="")
args = parser.parse_args()

stopping = False


def on_sigint(signum, frame):
    global stopping
    stopping = True


signal.signal(signal.SIGINT, signal.SIG_IGN if args.stubborn else on_sigint)


def log(message):
    print(message, flush=True)


user_id = os.environ.get("QUAMEL_USER_ID") or uuid.uuid4().hex
data_dir = Path(os.environ["XDG_DATA_HOME"]) / "quamel"
instance = os.environ.get("QUAMEL_INSTANCE")
instance_dir = data_dir / f"inst-{instance}" if instance else data_dir
instance_dir.mkdir(parents=True, exist_ok=True)
api_base = os.environ["QUAMEL_API_BASE"]

log(f"[Fake] display={args.display} ice={args.ice_address} api={api_base} data={data_dir}")
log(f"[IdentityProvider] identity ready: user_id={user_id} name='Fake'")
if args.exit_code is not None:
    print("[Fake] failing on purpose", file=sys.stderr, flush=True)
    sys.exit(args.exit_code)
log("[Scene] loaded Home")

stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%H:%M:%S.%f")[:-3]
forward = urllib.request.Request(
    api_base + "/api/debug/logs",
    data=f"{stamp} I [Scene] loaded Home\n".encode(),
    headers={"X-QUAMEL-Anon-Id": user_id, "Content-Type": "text/plain"},
    method="POST",
)
urllib.request.build_opener(urllib.request.ProxyHandler({})).open(forward, timeout=10).close()

cmd_path = instance_dir / "quamel-debug-cmd.txt"
result_path = instance_dir / "quamel-debug-result.txt"
frame = 0
while not stopping:
    frame += 1
    command = cmd_path.read_text().strip() if cmd_path.exists() else ""
    if command:
        cmd_path.unlink()
        verb, _, rest = command.partition(" ")
        texts = rest.split("|") if verb.lower() == "echo" else [f"unknown cmd '{verb.lower()}'"]
        with open(result_path, "a", encoding="utf-8") as results:
            for text in texts:
                results.write(f"{frame}: {text}\n")
    time.sleep(FRAME_SECONDS)

if args.report:
    print(args.report, file=sys.stderr, flush=True)
log("[Fake] stopped")
sys.exit(0)
