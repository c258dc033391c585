inkmoor_bench(uikit_views LIBS platform_uikit)
