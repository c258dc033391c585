inkmoor_bench(canvas_psd LIBS canvas)
