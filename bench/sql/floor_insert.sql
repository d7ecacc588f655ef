-- The floor: a bare one-row insert, committed on its own.
INSERT INTO bench_floor (client) VALUES (:client_id);
