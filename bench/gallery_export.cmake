inkmoor_bench(gallery_export LIBS gallery)
