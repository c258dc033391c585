inkmoor_fuzzer(documents_stats LIBS documents)
