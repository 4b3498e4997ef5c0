#!/bin/bash
# The message-name checker on a small tree of its own: named messages pass; a bare number as the message of
# each frame message call, as a case label of a switch on a message id and compared with a message id each
# fail it, naming file and line; a bare number with a comment naming the format that fixes it passes, as do
# numbers in comments, strings and switches on other things.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir -p engine

cat > engine/named.cpp <<'SRC'
// FrameSendMessage(id, 73, 0, 0) in a comment is no call.
enum : u32 { CTL_X_MSG_SET = 70 };
i32 Proc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: break;
    case CTL_X_MSG_SET: {
        switch (((const FrameNotifyData *)data)->notifyId) {
        case 6: break;
        }
        break;
    }
    }
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId != CTL_X_MSG_SET) Log("msgId == 70");
    FrameSendMessage(hdr.frameId, CTL_X_MSG_SET, (void *)(unsigned_ptr)73, nullptr);
    FrameSendMessage(hdr.frameId, 0x8001, nullptr, nullptr); // the wire's record kind, fixed by its format
    return FrameCallBaseProc(hdr, data, out);
}
SRC
"$tool" . | grep -x "1 files, 0 bare message numbers" > /dev/null

# Each of these lines, alone in a file of its own, is one fault the checker names by file and line.
faults=(
    '    FrameSendMessage(id, 73, nullptr, nullptr);|FrameSendMessage with a bare message number'
    '    FrameSendMessage(FrameGetChild(id, 2), (u32)84u, nullptr, nullptr);|FrameSendMessage with a bare message number'
    '    FrameSendTextMessage(id, 79, u"", (u32)-1, {0, 0, 1, 1}, 0, 0, 0, nullptr, nullptr);|FrameSendTextMessage with a bare message number'
    '    FrameBroadcastMessage(0x10000013, nullptr, nullptr);|FrameBroadcastMessage with a bare message number'
    '    FrameRegisterMessage(id, 64);|FrameRegisterMessage with a bare message number'
    '    FrameUnregisterMessage(id, 64);|FrameUnregisterMessage with a bare message number'
    '    switch (hdr.msgId) { case FRAME_MSG_CREATE: break; case 71: break; }|bare number as a case label of a switch on a message id'
    '    if (hdr.msgId == 72) return;|message id compared with a bare number'
    '    if (hdr.msgId >= 70 && hdr.msgId <= MAX) return;|message id compared with a bare number'
    '    if (80 == hdr.msgId) return;|message id compared with a bare number'
)
for i in "${!faults[@]}"; do
    printf 'void F(u32 id, const FrameMsgHdr &hdr) {\n%s\n}\n' "${faults[$i]%%|*}" > "engine/bad$i.cpp"
done
code=0
"$tool" . > out.txt 2>&1 || code=$?
for i in "${!faults[@]}"; do
    if ! grep -qxF -- "engine/bad$i.cpp:2: ${faults[$i]#*|}" out.txt; then
        echo "expected \"${faults[$i]#*|}\" for: ${faults[$i]%%|*}" >&2
        cat out.txt >&2
        exit 1
    fi
done
if [ "$code" != 1 ] || ! grep -qx "$((${#faults[@]} + 1)) files, ${#faults[@]} bare message numbers" out.txt; then
    echo "expected exit 1 and ${#faults[@]} faults, got exit $code:" >&2
    cat out.txt >&2
    exit 1
fi
echo "msgcheck finds every fault"
