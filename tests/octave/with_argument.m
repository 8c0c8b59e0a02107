function args = with_argument(args, position, value)
  % The argument list with one argument replaced.
  args{position} = value;
end
