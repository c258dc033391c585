inkmoor_bench(canvas_input LIBS app)
