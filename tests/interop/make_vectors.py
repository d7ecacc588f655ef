"""Writes vectors.json: fixed inputs and what the reference implementation makes of them.
Run with Debian's python3 (python3-cryptography, python3-nacl, python3-mnemonic); the output is committed."""
import json
import pathlib

from mnemonic import Mnemonic

import crypto_reference as ref

MASTER = bytes(range(32))
OTHER_MASTER = bytes(range(100, 132))
USER = "7c9e6679-7425-40de-944b-e07fc1f90ae7"
OTHER = "16fd2706-8baf-433b-82eb-8c7fada847da"
LIST = "886313e1-3b8a-4372-9b90-0c9aee199e5d"
RECORD = "a8098c1a-f86e-41d3-9a0c-0305e82c3301"
REQUEST = "e99a18c4-28b3-4b2d-9f2a-3c6e4a1d2b0f"
DEVICE = "f47ac10b-58cc-4372-a567-0e02b2c3d479"
LIST_KEY = bytes(range(200, 232))
NONCE = bytes(range(40, 52))
SALT = bytes(range(60, 92))
SECRET = bytes(range(1, 33))
ENTROPY = bytes.fromhex("8080808080808080808080808080808080808080808080808080808080808080")

words = Mnemonic("english").to_mnemonic(ENTROPY)


def forged_share():
    """Content sealed for another list, signed by the real sender for LIST: the signature holds, the context not."""
    recipient_keys = ref.public_keys(OTHER_MASTER, OTHER)
    made = ref.share(LIST_KEY, MASTER, USER, OTHER, "another-list", "editor", 3, recipient_keys)
    message = ref.context("share-signature", [USER, OTHER, LIST, "editor", 3, made["sealed"]])
    made["signature"] = ref.b64(ref.SigningKey(ref.derive(MASTER, "ed25519", [USER])).sign(message).signature)
    return made


vectors = {
    "master": ref.b64(MASTER),
    "other_master": ref.b64(OTHER_MASTER),
    "user": USER,
    "other": OTHER,
    "list": LIST,
    "record": RECORD,
    "list_key": ref.b64(LIST_KEY),
    "context": ref.context("share-key", [USER, OTHER, LIST, "editor", 3, "a/b+c=", "Grüße \"x\"\n"]).decode(),
    "derive_no_salt": ref.derive(MASTER, "record-key", ["item", RECORD, 2]).hex(),
    "derive_salt": ref.derive(MASTER, "recovery", [USER], SALT).hex(),
    "envelope": ref.seal(b'{"name":"Milk"}', LIST_KEY, "item", [RECORD, LIST, 1], NONCE),
    "public_keys": ref.public_keys(MASTER, USER),
    "other_public_keys": ref.public_keys(OTHER_MASTER, OTHER),
    "fingerprint": ref.fingerprint(USER, ref.public_keys(MASTER, USER)),
    "share": ref.share(LIST_KEY, MASTER, USER, OTHER, LIST, "editor", 3, ref.public_keys(OTHER_MASTER, OTHER)),
    "forged_share": forged_share(),
    "entropy": ENTROPY.hex(),
    "words": words,
    "recovery_envelope": ref.recovery_envelope(words, MASTER, USER, SALT, NONCE),
    "request": REQUEST,
    "device": DEVICE,
    "pairing_secret": ref.b64(SECRET),
    "pairing_code": ref.pairing_code(USER, REQUEST, DEVICE, SECRET),
    "pairing_challenge": ref.pairing_challenge(USER, REQUEST, DEVICE, SECRET),
    "pairing_key": ref.pairing_key(USER, REQUEST, DEVICE, SECRET).hex(),
}
path = pathlib.Path(__file__).with_name("vectors.json")
path.write_text(json.dumps(vectors, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
