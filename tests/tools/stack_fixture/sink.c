/* Archived, so that the report has to find an archive member's compiler output. */
volatile int g_sunk;

void sink(int value) { g_sunk = value; }
