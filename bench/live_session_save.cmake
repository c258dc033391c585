inkmoor_bench(live_session_save LIBS live)
