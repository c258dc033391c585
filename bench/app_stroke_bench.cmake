inkmoor_bench(app_stroke_bench LIBS app)
