inkmoor_bench(panels_digest LIBS panels)
