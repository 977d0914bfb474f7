-- wrk script for ranking_bench.sh: after wrk's own report, prints the
-- figures the benchmark reads as "hvx KEY VALUE" lines (times in
-- microseconds). Answers other than 2xx/3xx count as errors.
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("hvx requests %d\n", summary.requests))
  io.write(string.format("hvx duration_us %d\n", summary.duration))
  io.write(string.format("hvx p50_us %d\n", latency:percentile(50)))
  io.write(string.format("hvx p99_us %d\n", latency:percentile(99)))
  io.write(string.format("hvx errors %d\n", e.connect + e.read + e.write + e.status + e.timeout))
end
