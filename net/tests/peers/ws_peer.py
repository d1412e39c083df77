#!/usr/bin/python3
"""A WebSocket server that is not Beast, for the link's interop test: Debian's python3-websockets on
127.0.0.1 (an ephemeral port, printed as "port N" once it listens), speaking the chat's subprotocol.

The path picks what the server does once the link is open:
  /ping   sends a WebSocket ping, then "pong:ok" once the pong came back, then echoes every message;
  /close  sends "bye", then closes with code 4000 and the reason "server says bye";
  /reset  waits for one message, then drops the TCP connection with a reset instead of a close.
"""

import asyncio
import socket
import struct
import sys

import websockets


async def handler(ws):
    path = ws.path
    if path == "/ping":
        pong = await ws.ping(b"p")
        await asyncio.wait_for(pong, 5)
        await ws.send(b"pong:ok")
        async for message in ws:
            await ws.send(message)
    elif path == "/close":
        await ws.send(b"bye")
        await ws.close(code=4000, reason="server says bye")
    elif path == "/reset":
        await ws.recv()
        sock = ws.transport.get_extra_info("socket")
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        ws.transport.abort()


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, subprotocols=["brask.chat.v1+proto"]) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"port {port}", flush=True)
        # Ends with its standard input, so that it never outlives the test that started it.
        await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


asyncio.run(main())
