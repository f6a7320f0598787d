// The billboard pass's keying and sorting, headless: nanoseconds per
// billboard at 2,500 and 20,000 billboards, and their ratio (the sort is
// linear, so near 1).
#include <stdio.h>

#include "bench/billboard_sort.h"

int main() {
    print_billboard_sort_times();
    return 0;
}
