inkmoor_bench(canvas_stroke_undo LIBS canvas)
