inkmoor_bench(live_recorder_frames LIBS live)
