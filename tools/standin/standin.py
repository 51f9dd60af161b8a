#!/usr/bin/python3
"""Starts the stand-in: /usr/bin/python3 tools/standin/standin.py [--host 127.0.0.1] [--port 8000]."""

import sys

from standin.serve import main

if __name__ == "__main__":
    sys.exit(main())
