"""The one error of the stack proof."""


class ReportError(Exception):
    """The image cannot be analysed at all (missing files, unreadable input)."""
