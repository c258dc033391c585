inkmoor_bench(documents_gif LIBS documents)
