"""Worst-case stack proof of firmware images: the pieces of tools/stack_report.py."""
