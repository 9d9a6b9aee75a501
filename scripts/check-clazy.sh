#!/usr/bin/env bash
# Runs clazy over our own sources (src/, tools/, bench/) from the build's
# compile_commands.json and fails on any finding. Generated files (moc, rcc, autogen) live in
# the build folder and are skipped.
#   scripts/check-clazy.sh [build-dir] [file...]    (JOBS=n sets the parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
shift || true
JOBS=${JOBS:-$(nproc)}
CLAZY=${CLAZY:-clazy-standalone}
# The tests are left out by default: they add 40% to the run and still have findings
# (mostly detaching calls on test-local lists). CLAZY_TESTS=1, or naming files, includes them.
DIRS='src|tools|bench'
if [ -n "${CLAZY_TESTS:-}" ] || [ $# -gt 0 ]; then DIRS="$DIRS|tests"; fi

# Bug-catching checks only, no style: callbacks that outlive their receiver, connects that
# cannot work, containers that detach or dangle, events and hashes used wrongly.
CHECKS=$(printf '%s,' \
  connect-3arg-lambda lambda-in-connect lambda-unique-connection connect-non-signal connect-by-name \
  overloaded-signal incorrect-emit virtual-signal overridden-signal \
  detaching-temporary detaching-member strict-iterators temporary-iterator writing-to-temporary \
  returning-data-from-temporary auto-unexpected-qstringbuilder mutable-container-key \
  child-event-qobject-cast wrong-qevent-cast post-event install-event-filter skipped-base-method \
  virtual-call-ctor qhash-namespace wrong-qglobalstatic qstring-comparison-to-implicit-char)
CHECKS=${CHECKS%,}

[ -f "$BUILD_DIR/compile_commands.json" ] || { echo "check-clazy: no $BUILD_DIR/compile_commands.json; build first" >&2; exit 2; }
command -v "$CLAZY" >/dev/null || { echo "check-clazy: $CLAZY not found (scripts/install-deps.sh)" >&2; exit 2; }

# The database clazy reads: our files only, gcc's precompiled header (which clang cannot read)
# replaced by a clang one per target. Each holds the Qt and standard headers that the tree
# includes and that the target can reach; most of a file's parse time is in those headers.
db=$(mktemp -d)
[ -n "${CLAZY_KEEP:-}" ] && echo "check-clazy: work files in $db" >&2 || trap 'rm -rf "$db"' EXIT
git ls-files -z -- '*.cpp' '*.h' | xargs -0 grep -h '^#include <' \
  | sed -n 's/^#include <\(Q[A-Za-z0-9_/]*\|[a-z_]*\)>.*/\1/p' | sort -u >"$db/system-headers"
perl -MJSON::PP -e '
  my ($root, $in, $dir, $shim, $dirs) = @ARGV;
  open my $fh, "<", $in or die; my $entries = do { local $/; decode_json(<$fh>) };
  open my $hf, "<", "$dir/system-headers" or die; chomp(my @headers = <$hf>);
  my (%groups, @kept, @files);
  # A unity build compiles several files in one command: each of them is checked on its own.
  my @expanded;
  for my $e (@$entries) {
    if ($e->{file} =~ m{/Unity/unity_[^/]*\.cxx$}) {
      open my $u, "<", $e->{file} or die "$e->{file}: $!";
      push @expanded, map { /^#include "(.*)"/ ? { %$e, file => $1 } : () } <$u>;
    } else {
      push @expanded, $e;
    }
  }
  for my $e (@expanded) {
    next unless $e->{file} =~ m{^\Q$root\E/($dirs)/};
    my $cmd = $e->{command};
    $cmd =~ s{ -o \S+}{}; $cmd =~ s{ -c \S+}{}; $cmd =~ s{ -include \S*cmake_pch\.hxx}{};
    $cmd =~ s{ -Winvalid-pch}{}g; $cmd =~ s{ -Wno-subobject-linkage}{}g;
    # The compiler build reports its own warnings; here only clazy speaks (last, after -Wall).
    $cmd =~ s{^(\S+)}{$1 -isystem $shim}; $cmd .= " -Wno-everything";
    my $g = $groups{$cmd} //= { id => scalar(keys %groups), cmd => $cmd, dir => $e->{directory} };
    my $pch = "$dir/pch$g->{id}.h";
    push @kept, { directory => $e->{directory}, file => $e->{file},
                  command => "$cmd -include $pch -c $e->{file}" };
    push @files, "$e->{file}\t$g->{id}";
  }
  for my $g (values %groups) {
    my @dirs = ($g->{cmd} =~ m{ -(?:I|isystem) ?(\S+)}g);
    open my $o, ">", "$dir/pch$g->{id}.h" or die;
    print $o "#include \"$root/cmake/qt_pch.h\"\n";
    for my $h (@headers) {
      next if $h =~ /^Q/ && !grep { -f "$_/$h" } @dirs;
      # QCoro wrappers of other modules need those modules: only the core ones go in.
      next if $h =~ /QCoro/ && $h !~ /QCoro(Task|Signal|Timer|Future)$/;
      print $o "#include <$h>\n";
    }
    close $o;
    open my $c, ">", "$dir/pch$g->{id}.cmd" or die;
    print $c "cd $g->{dir} && $g->{cmd} -x c++-header $dir/pch$g->{id}.h -o $dir/pch$g->{id}.h.pch\n";
  }
  open my $o, ">", "$dir/compile_commands.json" or die; print $o encode_json(\@kept);
  print "$_\n" for @files;
' "$ROOT" "$BUILD_DIR/compile_commands.json" "$db" "$ROOT/scripts/clazy-include" "$DIRS" >"$db/all-files"
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" | sed "s|^\([^/]\)|$ROOT/\1|" | sort -u >"$db/wanted"
  awk -F '\t' 'NR == FNR { w[$1] = 1; next } ($1 in w)' "$db/wanted" "$db/all-files" >"$db/selected"
else
  cp "$db/all-files" "$db/selected"
fi
cut -f1 "$db/selected" | sort -u >"$db/files"

# Precompiled with the clang that clazy is built on; only for the targets being checked. This
# step has been seen failing spuriously under load: a header that fails is precompiled once more,
# and the log says so. A real error fails both times.
CLANG=${CLANG:-clang++-$("$CLAZY" --version | sed -n 's/.*LLVM version \([0-9]*\).*/\1/p')}
for id in $(cut -f2 "$db/selected" | sort -u); do
  sed "s|^\(cd [^&]*&& \)\S*|\1$CLANG|" "$db/pch$id.cmd"
done | tr '\n' '\0' | xargs -0 -r -n 1 -P "$JOBS" sh -c '
    eval "$1" && exit 0
    out=${1##* -o }
    echo "check-clazy: precompiling ${out##*/} failed; retrying it once" >&2
    eval "$1"' sh \
  || { echo "check-clazy: could not precompile headers" >&2; exit 2; }

# Findings in our headers count too; the same header reached from several files is reported
# once. clang's own warnings are left to the compiler's build.
mkdir "$db/out"
sort -u "$db/files" | tr '\n' '\0' \
  | OUT=$db/out CLAZY=$CLAZY CHECKS=$CHECKS DB=$db ROOT=$ROOT xargs -0 -r -n 4 -P "$JOBS" sh -c '
      "$CLAZY" -p "$DB" --checks="$CHECKS" \
        --header-filter="^$ROOT/(src|tools|bench|tests)/" \
        "$@" \
        >"$(mktemp -p "$OUT")" 2>&1 || true' sh

cat "$db"/out/* >"$db/log"
findings=$(grep -E '(warning|error): .*\[-Wclazy-' "$db/log" | sed "s|^$ROOT/||" | sort -u || true)
errors=$(grep -E '^(.*: )?(fatal )?error: ' "$db/log" | grep -v -- '-Wclazy-' | sed "s|^$ROOT/||" | sort -u || true)
if [ -n "$errors" ]; then
  printf '%s\n' "$errors" >&2
  echo "check-clazy: clazy could not parse some files" >&2
  exit 2
fi
if [ -n "$findings" ]; then
  printf '%s\n' "$findings"
  echo "check-clazy: $(printf '%s\n' "$findings" | wc -l) finding(s)" >&2
  exit 1
fi
echo "check-clazy: $(wc -l <"$db/files") files clean"
