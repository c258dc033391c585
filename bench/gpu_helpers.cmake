inkmoor_bench(gpu_helpers LIBS gpu)
