inkmoor_bench(uikit_window_frame LIBS app)
