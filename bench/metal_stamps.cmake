inkmoor_bench(metal_stamps LIBS platform_metal)
