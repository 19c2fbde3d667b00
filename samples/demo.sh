#!/usr/bin/env bash
# Starts the door on a scratch copy of the demo system.
set -euo pipefail
bin=$1; shift
echo "Built so far: $(ls "$bin" 2>/dev/null | tr '\n' ' ')"
