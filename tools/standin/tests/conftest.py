import sys
from pathlib import Path

# The stand-in's package sits beside this folder, and the tests' own support code in it.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))
