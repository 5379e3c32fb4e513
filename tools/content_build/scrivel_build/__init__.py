"""scrivel-build: converts a whole content root with scrivel, through Ninja."""

VERSION = "1.0.0"
