inkmoor_bench(live_stream_tiles LIBS live)
