#!/usr/bin/env bash
# Builds the web ranking service (installing what is missing) and serves it
# on http://localhost:8080/ with its own SQLite database in the data folder.
# Extra arguments go to huevex-ranking, e.g.
#   scripts/serve.sh --listen 127.0.0.1:9000
#   scripts/serve.sh --db /tmp/other.sqlite --rate-limit 0
# --help prints the usage at once, before anything is installed or built.
set -euo pipefail
for arg in "$@"; do
  case $arg in
    -h | --help | -\?)
      cat <<'USAGE'
Usage: scripts/serve.sh [OPTIONS]
Installs what is missing, builds the ranking service and serves it; the
options go to huevex-ranking:
  --listen HOST:PORT     address and port to serve on (repeatable; default
                         localhost:8080, both loopbacks)
  --db TARGET            SQLite file, or postgresql://user@host:port/database
                         (default: $HVX_RANKING_DB, else
                         ~/.local/share/huevex-ranking/ranking.sqlite)
  --rate-limit N         registrations a minute from one client address
                         (0: no limit; default 6)
  --trusted-proxy ADDR   proxy whose X-Real-IP / X-Forwarded-For header names
                         the client (repeatable)
  --time-zone ZONE       time zone of the boards of today and this month
                         (e.g. Asia/Tokyo; default the system's)
  --max-body N, --idle-timeout SECONDS, ...
                         the service's HTTP limits and time-outs (their list
                         and defaults: build/huevex-ranking --help)
  -h, --help             this text
USAGE
      exit 0
      ;;
  esac
done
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
