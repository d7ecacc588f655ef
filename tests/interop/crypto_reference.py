"""An independent implementation of the vault formats over Python's standard library, PyCA cryptography,
PyNaCl and python-mnemonic. It shares no code with the app; the interop tests compare the two."""
import base64
import hashlib
import json

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from mnemonic import Mnemonic
from nacl.public import PrivateKey, PublicKey, SealedBox
from nacl.signing import SigningKey, VerifyKey


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode()


def unb64(text: str) -> bytes:
    return base64.b64decode(text, validate=True)


def context(label, values) -> bytes:
    return json.dumps(["Pemberwick", 1, label, *values], separators=(",", ":"), ensure_ascii=False).encode()


def derive(key: bytes, label, values, salt: bytes = b"") -> bytes:
    return HKDF(hashes.SHA256(), 32, salt or None, context(label, values)).derive(key)


def seal(plaintext: bytes, key: bytes, label, values, nonce: bytes) -> dict:
    sealed = AESGCM(key).encrypt(nonce, plaintext, context(label, values))
    return {"v": 1, "n": b64(nonce), "c": b64(sealed[:-16]), "t": b64(sealed[-16:])}


def open_envelope(envelope: dict, key: bytes, label, values) -> bytes:
    assert envelope["v"] == 1 and type(envelope["v"]) is int
    nonce, tag = unb64(envelope["n"]), unb64(envelope["t"])
    assert len(nonce) == 12 and len(tag) == 16
    return AESGCM(key).decrypt(nonce, unb64(envelope["c"]) + tag, context(label, values))


def public_keys(master: bytes, user: str) -> dict:
    exchange = PrivateKey(derive(master, "x25519", [user])).public_key
    signing = SigningKey(derive(master, "ed25519", [user])).verify_key
    return {"exchange": b64(bytes(exchange)), "signing": b64(bytes(signing))}


def fingerprint(user: str, keys: dict) -> str:
    digest = hashlib.sha256(context("identity", [user, keys["exchange"], keys["signing"]])).hexdigest()
    return " ".join(digest[i:i + 4] for i in range(0, 64, 4))


def share(list_key, master, sender, recipient, list_id, role, version, recipient_keys) -> dict:
    content = context("share-key", [sender, recipient, list_id, role, version, b64(list_key)])
    sealed = b64(SealedBox(PublicKey(unb64(recipient_keys["exchange"]))).encrypt(content))
    message = context("share-signature", [sender, recipient, list_id, role, version, sealed])
    signature = SigningKey(derive(master, "ed25519", [sender])).sign(message).signature
    return {"v": 1, "sealed": sealed, "signature": b64(signature)}


def open_share(share_obj, master, sender, recipient, list_id, role, version, sender_keys) -> bytes:
    message = context("share-signature", [sender, recipient, list_id, role, version, share_obj["sealed"]])
    VerifyKey(unb64(sender_keys["signing"])).verify(message, unb64(share_obj["signature"]))
    content = SealedBox(PrivateKey(derive(master, "x25519", [recipient]))).decrypt(unb64(share_obj["sealed"]))
    candidate = unb64(json.loads(content)[-1])
    assert content == context("share-key", [sender, recipient, list_id, role, version, b64(candidate)])
    return candidate


def recovery_key(words: str, salt: bytes, user: str) -> bytes:
    normal = " ".join(words.strip().lower().split())
    entropy = bytes(Mnemonic("english").to_entropy(normal))
    return derive(entropy, "recovery", [user], salt)


def recovery_envelope(words, master, user, salt, nonce) -> dict:
    envelope = seal(master, recovery_key(words, salt, user), "vault", [user], nonce)
    envelope["salt"] = b64(salt)
    return envelope


def recover(words, envelope, user) -> bytes:
    return open_envelope(envelope, recovery_key(words, unb64(envelope["salt"]), user), "vault", [user])


def pairing_code(user, request, device, secret: bytes) -> str:
    parts = [1, user, request, device, b64(secret)]
    return base64.urlsafe_b64encode(json.dumps(parts, separators=(",", ":")).encode()).decode()


def pairing_challenge(user, request, device, secret: bytes) -> str:
    return b64(hashlib.sha256(context("pairing-proof", [1, user, request, device, b64(secret)])).digest())


def pairing_key(user, request, device, secret: bytes) -> bytes:
    return derive(secret, "pairing", [user, request, device])
