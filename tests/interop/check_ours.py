"""Reads what the app made (a JSON file named on the command line) and opens or checks every value with the
reference implementation. Exits non-zero with a message on the first mismatch."""
import json
import sys

import crypto_reference as ref

made = json.load(open(sys.argv[1], encoding="utf-8"))
master, other_master = ref.unb64(made["master"]), ref.unb64(made["other_master"])
user, other, list_id = made["user"], made["other"], made["list"]

assert made["public_keys"] == ref.public_keys(master, user), "public keys"
assert made["fingerprint"] == ref.fingerprint(user, made["public_keys"]), "fingerprint"
plain = ref.open_envelope(made["envelope"], ref.unb64(made["list_key"]), "item", [made["record"], list_id, 1])
assert plain == made["plaintext"].encode(), "envelope"
key = ref.open_share(made["share"], other_master, user, other, list_id, "viewer", 2, ref.public_keys(master, user))
assert key == ref.unb64(made["list_key"]), "share"
assert ref.recover(made["words"], made["recovery_envelope"], user) == master, "recovery envelope"
parts = made["pairing"]
secret = ref.unb64(parts["secret"])
assert made["pairing_code"] == ref.pairing_code(user, parts["request"], parts["device"], secret), "pairing code"
assert made["pairing_challenge"] == ref.pairing_challenge(user, parts["request"], parts["device"], secret), "challenge"
print("ours opens and matches in the reference implementation")
