"""python3 -m kavro convert IN OUT [options]: a file written as indexed mzML."""
import sys

from .writer import main

sys.exit(main())
