# A TCP load balancer (HAProxy, as a deployment of several nodes uses; see
# packaging/haproxy-harfiyen.cfg) in front of server nodes, for the tests.
# Sourced after lib.sh.
#   balancer_require               exit 77 (a skip) where HAProxy is missing
#   balancer_start VAR NODE…       HAProxy on a free port of 127.0.0.1 in
#                                  front of the named nodes (started with
#                                  e2e_start_server NODE NODE …); VAR gets the
#                                  ws:// address games use
#   balancer_node_of PID           the node the game of PID (from
#                                  e2e_play_bg) is connected to now, "" if none

balancer_require() {
  balancer_bin=$(command -v haproxy || true)
  [ -z "$balancer_bin" ] && [ -x /usr/sbin/haproxy ] && balancer_bin=/usr/sbin/haproxy
  if [ -z "$balancer_bin" ]; then
    echo "skipped: HAProxy is not installed (scripts/bootstrap installs haproxy)"
    exit 77
  fi
}

# A port nothing listens on now (HAProxy cannot be asked for one).
balancer_free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    ss -Hltn "( sport = :$p )" 2>/dev/null | grep -q . && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
    echo "$p"
    return 0
  done
  return 1
}

balancer_start() {
  local _var=$1 _n _port _url _lines="" _front _pid _try
  shift
  for _n in "$@"; do
    _url=${!_n}
    _port=${_url##*:}
    # Checked every half second: a killed node is out after a second.
    _lines+="    server $_n 127.0.0.1:$_port check inter 500ms fall 2 rise 2"$'\n'
  done
  for _try in 1 2 3 4 5; do
    _front=$(balancer_free_port) || fail "no free port for the balancer"
    cat >"$work/haproxy.cfg" <<EOF
global
    maxconn 256
    # Every connection's line at once (option logasap): which node it went to.
    log stdout format raw local0

defaults
    mode tcp
    log global
    option tcplog
    option logasap
    timeout connect 2s
    timeout client 1h
    timeout server 1h
    # A connection the dead node refuses is tried again on another node.
    retries 2
    option redispatch

frontend harfiyen
    bind 127.0.0.1:$_front
    default_backend harfiyen_nodes

backend harfiyen_nodes
    # Sessions live in the shared store: any node serves any player.
    balance leastconn
    option tcp-check
$_lines
EOF
    timeout 900 "$balancer_bin" -db -f "$work/haproxy.cfg" >>"$work/haproxy.log" 2>&1 &
    _pid=$!
    e2e_track "$_pid"
    for _ in $(seq 1 50); do
      ss -Hltn "( sport = :$_front )" 2>/dev/null | grep -q . && break
      kill -0 "$_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$_pid" 2>/dev/null && ss -Hltn "( sport = :$_front )" 2>/dev/null | grep -q .; then
      printf -v "$_var" '%s' "ws://127.0.0.1:$_front"
      balancer_front=$_front
      return 0
    fi
    kill "$_pid" 2>/dev/null
    wait "$_pid" 2>/dev/null
  done
  fail "the balancer did not start"
}

balancer_node_of() {
  local _game _local
  _game=$(pgrep -P "$1" | head -n 1)
  [ -n "$_game" ] || return 0
  # The game's end of its connection to the balancer...
  _local=$(ss -Htnp state established "( dport = :$balancer_front )" 2>/dev/null |
    grep "pid=$_game," | awk '{print $3}' | head -n 1)
  [ -n "$_local" ] || return 0
  # ...and the node the balancer logged for it.
  grep -F "$_local [" "$work/haproxy.log" | tail -n 1 | grep -o 'harfiyen_nodes/[a-z0-9]*' | sed 's|.*/||'
}
