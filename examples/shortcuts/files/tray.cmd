@echo off
echo Shortcut Demo tray
