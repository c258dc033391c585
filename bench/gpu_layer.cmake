inkmoor_bench(gpu_layer LIBS gpu)
