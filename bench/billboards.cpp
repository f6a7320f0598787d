// The billboard pass's keying and sorting, headless: nanoseconds per
// billboard at 2,500 and 20,000 billboards, and their ratio (the sort is
// linear, so near 1).
#include <stdio.h>

#include "bench/billboard_sort.h"

int main() {
    const BillboardSortTimes sort = billboard_sort_times();
    const double small = sort.small_ns, large = sort.large_ns;
    printf("billboard_sort_2500: %.2f ns/billboard\n", small);
    printf("billboard_sort_20000: %.2f ns/billboard\n", large);
    printf("billboard_sort_ratio: %.2f x\n", large / small);
    return 0;
}
