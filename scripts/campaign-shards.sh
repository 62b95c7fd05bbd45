#!/usr/bin/env bash
# The fault campaign split over machines with GNU parallel:
#
#   scripts/campaign-shards.sh HOSTS N DIR [CAMPAIGN OPTIONS...]
#
# runs shard K/N of the campaign (K = 1..N) on the hosts of HOSTS (parallel's
# --sshlogin list: 1/host1,1/host2 for one campaign per host at a time, each
# on all that host's cores; ':' is this machine) and writes each shard's
# report.json to DIR/shardK.json here, its standard error to DIR/shardK.err.
# Every host needs the same build at the same path as this one. A shard runs
# in a temporary folder of its host's own, removed when it ends; its report
# comes back on standard output, so nothing is copied, returned or cleaned up
# and nothing is left behind. The status is 0 when every shard ended with 0
# and wrote its report, parallel's when a shard failed, 1 when one wrote
# nothing. Merge the shards with
#
#   build/quelta_campaign --merge [--report DIR] [--coverage FILE] DIR/shard*.json
#
# QUELTA_CAMPAIGN names another build of the campaign (default: build/ beside
# this script); QUELTA_SSH another ssh command (parallel's --ssh).
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 HOSTS N DIR [CAMPAIGN OPTIONS...]" >&2
  exit 64
fi
hosts=$1 shards=$2 dir=$3
shift 3
campaign=${QUELTA_CAMPAIGN:-$(cd "$(dirname "$0")/.." && pwd)/build/quelta_campaign}
mkdir -p "$dir"
options=$(printf '%q ' "$@")
ssh=()
[ -z "${QUELTA_SSH:-}" ] || ssh=(--ssh "$QUELTA_SSH")
# {} is the shard's number; $d, $s belong to the shard's own shell.
parallel --sshlogin "$hosts" "${ssh[@]}" --results "$dir/shard{}" --halt now,fail=1 \
  "d=\$(mktemp -d) && $(printf '%q' "$campaign") $options --shard {}/$shards --report \"\$d/r\" >/dev/null \
&& cat \"\$d/r/report.json\"; s=\$?; rm -rf \"\$d\"; exit \$s" ::: $(seq "$shards")
# A host whose job ran nothing (no shell to run it, say) still ends with 0:
# an empty report is a failed shard.
status=0
for k in $(seq "$shards"); do
  mv "$dir/shard$k" "$dir/shard$k.json"
  rm -f "$dir/shard$k.seq"
  if [ ! -s "$dir/shard$k.json" ]; then
    echo "$0: shard $k/$shards wrote no report (see $dir/shard$k.err)" >&2
    status=1
  fi
done
exit $status
