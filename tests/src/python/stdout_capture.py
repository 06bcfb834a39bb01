"""What a call writes to the process's standard output, the toolkit's G4cout included."""

import os
import sys
import tempfile


def stdout_of(call, *args):
    sys.stdout.flush()
    with tempfile.TemporaryFile(mode="w+") as capture:
        saved = os.dup(1)
        os.dup2(capture.fileno(), 1)
        try:
            call(*args)
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        capture.seek(0)
        return capture.read()
