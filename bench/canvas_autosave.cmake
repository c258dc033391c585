inkmoor_bench(canvas_autosave LIBS canvas)
