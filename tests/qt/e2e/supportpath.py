"""Puts tests/support, the fixtures both windows' desktop tests share (the
desktop, the WHOIS server, the private network), on the import path; the
modules here import it before them, whether run as the test or as a helper
process of their own."""

import os
import sys

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "support")
if SUPPORT not in sys.path:
    sys.path.insert(0, SUPPORT)
