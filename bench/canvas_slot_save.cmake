inkmoor_bench(canvas_slot_save LIBS documents)
