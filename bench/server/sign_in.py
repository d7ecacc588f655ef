"""Signs the benchmark accounts in. Reads "email device list" lines (stdin), writes "email token device list".
   sign_in.py URL PUBLISHABLE_KEY PASSWORD"""
import concurrent.futures
import json
import sys
import urllib.request

url, key, password = sys.argv[1:4]


def sign_in(line):
    email, device, list_id = line.split()
    request = urllib.request.Request(
        f"{url}/auth/v1/token?grant_type=password",
        data=json.dumps({"email": email, "password": password}).encode(),
        headers={"apikey": key, "Content-Type": "application/json", "X-Supabase-Api-Version": "2024-01-01"},
    )
    with urllib.request.urlopen(request, timeout=30) as answer:
        token = json.load(answer)["access_token"]
    return f"{email} {token} {device} {list_id}"


lines = [line for line in sys.stdin.read().splitlines() if line.strip()]
with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
    for result in pool.map(sign_in, lines):
        print(result)
