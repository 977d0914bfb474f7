#!/usr/bin/env bash
# Builds the web ranking service (installing what is missing) and serves it
# on http://localhost:8080/ with its own SQLite database in the data folder.
# Extra arguments go to huevex-ranking, e.g.
#   scripts/serve.sh --listen 127.0.0.1:9000
#   scripts/serve.sh --db /tmp/other.sqlite --rate-limit 0
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="${HVX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target huevex-ranking -j"$(nproc)"

# What the service will use, as it decides it: --db, else $HVX_RANKING_DB,
# else the data folder ($XDG_DATA_HOME, else ~/.local/share). The last
# --listen counts for the address shown; without one, localhost:8080.
db=""
listen=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --db) db=${args[i + 1]:-} ;;
    --db=*) db=${args[i]#--db=} ;;
    --listen) listen=${args[i + 1]:-} ;;
    --listen=*) listen=${args[i]#--listen=} ;;
  esac
done
extra=()
if [ -z "$listen" ]; then
  listen=localhost:8080
  extra=(--listen "$listen")
fi
if [ -z "$db" ]; then
  db=${HVX_RANKING_DB:-}
fi
if [ -z "$db" ]; then
  data=${XDG_DATA_HOME:-}
  case $data in /*) ;; *) data=$HOME/.local/share ;; esac
  db=$data/huevex-ranking/ranking.sqlite
fi
shown=$db
# A password in a PostgreSQL address is not shown.
if [[ $shown =~ ^(postgres(ql)?://[^:/@]*):[^@/]*@(.*)$ ]]; then
  shown="${BASH_REMATCH[1]}:***@${BASH_REMATCH[3]}"
fi
echo "huevex-ranking: database: $shown"
host=${listen%:*}
port=${listen##*:}
case $host in
  "" | 0.0.0.0 | "[::]" | "::") host=localhost ;;
  *:*) case $host in \[*) ;; *) host="[$host]" ;; esac ;;
esac
if [ "$port" = 0 ]; then
  echo "huevex-ranking: open the address of the \"listening on\" line below"
else
  echo "huevex-ranking: open http://$host:$port/ (Ctrl+C stops it)"
fi
exec "$build/huevex-ranking" "${extra[@]}" "$@"
