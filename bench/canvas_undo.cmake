inkmoor_bench(canvas_undo LIBS canvas)
